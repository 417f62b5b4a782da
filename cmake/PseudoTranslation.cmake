# cmake -DIN=<template.ts> -DOUT=<pseudo.ts> -DLANGUAGE=<language> -P PseudoTranslation.cmake
# A translation for tests: every text becomes itself between the marks ⟦ and ⟧,
# placeholders and all, so that a text that does not go through the
# translation mechanism shows up unmarked in a window.
file(READ "${IN}" ts)
string(REPLACE "<TS version=\"2.1\">" "<TS version=\"2.1\" language=\"${LANGUAGE}\">" ts "${ts}")
string(REGEX REPLACE
       "<source>([^<]*)</source>([ \t\r\n]*)<translation type=\"unfinished\"></translation>"
       "<source>\\1</source>\\2<translation>⟦\\1⟧</translation>" ts "${ts}")
file(WRITE "${OUT}" "${ts}")
