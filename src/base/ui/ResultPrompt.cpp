/*
 * Forwards a Result to ShowPrompt, its reason becoming the detail.
 */
#include "ResultPrompt.h"

using namespace paramconfig;

MsgResult ShowResult(const Result& result, const QString& caption, MsgFlags flags)
{
    return ShowPrompt(result.message, caption, flags, result.reason);
}
