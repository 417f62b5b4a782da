/*
 * Records each message box a test causes and answers it from a queue. It can run a one-off hook
 * while a box is shown. It reports questions left without an answer and answers never used.
 */
#include "ScriptedPrompts.h"

#include <QTest>

using namespace paramconfig;

ScriptedPrompts::ScriptedPrompts()
{
    m_previous = SetPromptHandler(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    SetPromptHandler(m_previous);
}

QStringList ScriptedPrompts::texts() const
{
    QStringList result;
    for (const Message& m : m_messages)
        result << m.text;
    return result;
}

QList<ScriptedPrompts::Message> ScriptedPrompts::take()
{
    QList<Message> result = m_messages;
    m_messages.clear();
    return result;
}

QString ScriptedPrompts::problems() const
{
    QStringList all = m_problems;
    if (!m_answers.isEmpty())
        all << QStringLiteral("%1 queued answer(s) never used").arg(m_answers.size());
    return all.join(QLatin1String("; "));
}

MsgResult ScriptedPrompts::show(const PromptMessage& message)
{
    // The box is recorded before the hook runs, so the hook already sees it in messages().
    m_messages.append({message.text, message.caption, message.flags.value(), message.detail});
    if (m_hook) {
        // The hook is moved out and cleared before it runs, so a box it opens itself does not run
        // it a second time.
        auto hook = std::move(m_hook);
        m_hook = nullptr;
        hook();
    }
    // OK-only boxes never take a queued answer, so the queue stays lined up with the questions.
    if (message.flags.buttons() == MsgButtons::Ok)
        return IdOk;
    if (m_answers.isEmpty()) {
        m_problems << QStringLiteral("unanswered question: %1").arg(message.text);
        return DismissButton(message.flags);
    }
    return m_answers.dequeue();
}

char* toString(const ScriptedPrompts::Message& message)
{
    // Prints as {"text", "caption", flags}, with the detail as a fourth quoted item only when
    // there is one. QTest::toString gives the char* that QTest frees.
    QString s = QStringLiteral("{\"%1\", \"%2\", %3").arg(message.text, message.caption).arg(message.flags);
    if (!message.detail.isEmpty())
        s += QStringLiteral(", \"%1\"").arg(message.detail);
    s += QLatin1Char('}');
    return QTest::toString(s);
}
