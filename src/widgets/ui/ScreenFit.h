#pragma once

// Fitting every window to its screen, and scroll areas that follow the focus.

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// Every window opens fitted to the screen it opens on. A window is designed
// at 100 % on a large screen; on a small screen or at a high scale factor the
// designed size may not fit the available area (the screen less panels and
// task bars). The window then opens at the largest size that fits and its
// content scrolls, so that every control stays reachable.

enum class WindowFrame {
    Fixed,     // keeps the size it opens with
    Resizable, // can be resized, maximised and restored
};

// Wraps the content in a scroll area without a frame of its own; the content
// takes the area's whole size where it is larger than the content needs. The
// control that gets the focus, by Tab or from the program, is scrolled into
// view; one clicked is not.
QScrollArea* ScrollingArea(QWidget* content);

// From now on every scroll area (QScrollArea) of the application scrolls the
// control that gets the focus inside it into view, and so does every scroll
// area round that one. Tab alone does this only while the focus moves within
// one area; a control reached from outside it (from the buttons below), or
// one in an area inside another, stays out of sight. A control the mouse
// gives the focus is not moved: the click's release must land where its
// press did. ScrollingArea calls it.
void FollowFocusWhenScrolling();

// Fills the window with a scrolling area and returns the widget to build the
// window's content on (give it the window's layout).
QWidget* ScrollingContent(QWidget* window);

// Sizes the window when it is first shown: the designed size where it fits
// the available area of the screen the window opens on, the largest size that
// fits otherwise. The window is kept inside that area: a dialog centred over
// its parent, another window centred on the screen.
void FitToScreen(QWidget* window, QSize designed, WindowFrame frame = WindowFrame::Fixed);

// The size a window with the given frame margins gets on an available area.
QSize FittedSize(QSize designed, const QRect& available, const QMargins& frame);
