#include "ResultPrompt.h"

MsgResult ShowResult(const TResult& result, const QString& caption, MsgFlags flags)
{
    return ShowPrompt(result.message, caption, flags, result.reason);
}
