#pragma once

#include "base/Prompt.h"
#include "base/Result.h"

// Shows what a core operation returned: its message as the box's text and its
// reason as the detail, with the caption and flags the window states. Returns
// the button pressed.
paramconfig::MsgResult ShowResult(const paramconfig::Result& result, const QString& caption,
                                  paramconfig::MsgFlags flags);
