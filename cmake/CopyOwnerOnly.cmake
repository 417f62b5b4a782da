# cmake -DSOURCE=<file> -DTARGET=<file> -P CopyOwnerOnly.cmake
# Copies a file that becomes the user's own writable copy (Config.ini), so
# that it is readable and writable by the owner only, whatever the source's mode.
file(COPY_FILE ${SOURCE} ${TARGET}.new)
file(CHMOD ${TARGET}.new PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME ${TARGET}.new ${TARGET})
