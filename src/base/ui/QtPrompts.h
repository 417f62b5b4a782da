#pragma once

#include "base/FileDialogs.h"
#include "base/Prompt.h"

// Message boxes on QMessageBox, owned by the active window.
class QtPromptHandler final : public paramconfig::PromptHandler
{
public:
    paramconfig::MsgResult show(const paramconfig::PromptMessage& message) override;
};

// File and folder dialogs on QFileDialog. Overwriting is never confirmed by
// the dialog itself: the flows that care ask their own question.
class QtFileDialogs final : public paramconfig::FileDialogs
{
public:
    QString ask(QWidget* parent, const Request& request) override;
};
