#pragma once

#include <QString>

namespace paramconfig {

// Message boxes of the whole program. Every message reaches the user through
// ShowPrompt or ShowNotice. A box is described by its buttons and its icon;
// together they carry the numbers of the Windows message box (16 error, 33
// question with OK and Cancel, 36 question with Yes and No, 48 warning, 64
// information), which is how each window states its messages.
enum class MsgButtons : int { Ok = 0x00, OkCancel = 0x01, YesNo = 0x04 };
enum class MsgIcon : int { None = 0x00, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };

class MsgFlags
{
public:
    constexpr MsgFlags(MsgButtons buttons, MsgIcon icon, bool safeDefault = false)
        : m_buttons(buttons), m_icon(icon), m_safeDefault(safeDefault)
    {
    }

    constexpr MsgButtons buttons() const { return m_buttons; }
    constexpr MsgIcon icon() const { return m_icon; }
    // Whether the second button (Cancel, No) is the default, for a question
    // whose first answer loses something: Enter or a stray Space never gives it.
    constexpr bool safeDefault() const { return m_safeDefault; }
    constexpr MsgFlags withSafeDefault() const { return MsgFlags(m_buttons, m_icon, true); }
    // The Windows number of this box (buttons, icon and default button added).
    constexpr int value() const
    {
        return static_cast<int>(m_buttons) | static_cast<int>(m_icon) | (m_safeDefault ? 0x100 : 0);
    }
    constexpr bool operator==(const MsgFlags&) const = default;

private:
    MsgButtons m_buttons;
    MsgIcon m_icon;
    bool m_safeDefault = false;
};

constexpr MsgFlags operator|(MsgButtons buttons, MsgIcon icon)
{
    return MsgFlags(buttons, icon);
}

// The boxes the program shows.
inline constexpr MsgFlags MsgError = MsgButtons::Ok | MsgIcon::Error;                     // 16
inline constexpr MsgFlags MsgOkCancelQuestion = MsgButtons::OkCancel | MsgIcon::Question; // 33
inline constexpr MsgFlags MsgYesNoQuestion = MsgButtons::YesNo | MsgIcon::Question;       // 36
// The same questions where OK or Yes loses something: Cancel or No is the default.
inline constexpr MsgFlags MsgOkCancelRisky = MsgOkCancelQuestion.withSafeDefault(); // 289
inline constexpr MsgFlags MsgYesNoRisky = MsgYesNoQuestion.withSafeDefault();       // 292
inline constexpr MsgFlags MsgWarning = MsgButtons::Ok | MsgIcon::Warning;           // 48
inline constexpr MsgFlags MsgInformation = MsgButtons::Ok | MsgIcon::Information;   // 64

// Button results, with the Windows numbers.
enum MsgResult : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

// One box. The detail, when not empty, says in plain words why something
// failed; it is shown below the text, which stays the program's own message.
struct PromptMessage
{
    QString text;
    QString caption;
    MsgFlags flags = MsgInformation;
    QString detail;
};

// Where the boxes go. The GUI installs one built on QMessageBox; tests install
// a scripted one that records every message and answers from a queue.
class PromptHandler
{
public:
    virtual ~PromptHandler() = default;
    virtual MsgResult show(const PromptMessage& message) = 0;
};

// Installs a handler (not owned) and returns the previous one. nullptr restores
// the fallback, which writes the message to the log and answers with the
// box's first button.
PromptHandler* SetPromptHandler(PromptHandler* handler);
PromptHandler* CurrentPromptHandler();

// Shows a modal box and returns the button pressed.
MsgResult ShowPrompt(const QString& text, const QString& caption, MsgFlags flags,
                     const QString& detail = QString());
// Same box, no result. Note the argument order: text, flags, caption.
void ShowNotice(const QString& text, MsgFlags flags, const QString& caption,
                const QString& detail = QString());

// The first button of a box with these flags (what Enter would press).
MsgResult DefaultButton(MsgFlags flags);
// What closing a box without a button (Esc, the title bar) answers.
MsgResult DismissButton(MsgFlags flags);

} // namespace paramconfig
