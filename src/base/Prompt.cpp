/*
 * Routes every box through one replaceable handler held in a global pointer. While no handler is
 * installed, CurrentPromptHandler hands out a logging fallback. DefaultButton and DismissButton
 * work out the answer a box gives when no one presses a button.
 */
#include "Prompt.h"

#include <QDebug>

namespace paramconfig {

namespace {

class LogPromptHandler final : public PromptHandler
{
public:
    MsgResult show(const PromptMessage& message) override
    {
        qWarning().noquote() << "[message]" << message.caption << ":" << message.text << message.detail;
        return DefaultButton(message.flags);
    }
};

LogPromptHandler g_fallback;
PromptHandler* g_handler = nullptr;

} // namespace

PromptHandler* SetPromptHandler(PromptHandler* handler)
{
    PromptHandler* previous = g_handler;
    g_handler = handler;
    return previous;
}

PromptHandler* CurrentPromptHandler()
{
    // A null pointer means the fallback, so no caller ever gets nullptr back.
    return g_handler ? g_handler : &g_fallback;
}

MsgResult DefaultButton(MsgFlags flags)
{
    // A safe default turns Enter into the dismissal answer: YesNo gives IdNo and OkCancel gives
    // IdCancel, while an Ok box still gives IdOk.
    if (flags.safeDefault() && flags.buttons() != MsgButtons::Ok)
        return DismissButton(flags);
    return flags.buttons() == MsgButtons::YesNo ? IdYes : IdOk;
}

MsgResult DismissButton(MsgFlags flags)
{
    switch (flags.buttons()) {
    case MsgButtons::YesNo:
        return IdNo;
    case MsgButtons::OkCancel:
        return IdCancel;
    case MsgButtons::Ok:
        break;
    }
    return IdOk;
}

MsgResult ShowPrompt(const QString& text, const QString& caption, MsgFlags flags, const QString& detail)
{
    // Both functions fill PromptMessage in its own field order, so ShowNotice's different
    // parameter order exists only in its signature.
    return CurrentPromptHandler()->show({text, caption, flags, detail});
}

void ShowNotice(const QString& text, MsgFlags flags, const QString& caption, const QString& detail)
{
    CurrentPromptHandler()->show({text, caption, flags, detail});
}

} // namespace paramconfig
