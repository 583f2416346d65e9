// Every message box of the conversion dialog, with its exact text, caption
// and icon. Boxes "with no owner" are parentless.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace kavelo::convert {

enum class MovOutcome;

void showConvertError(QWidget* dialog);                     // "Convert error!" / "Error"
void showStartError(QWidget* dialog, const QString& text);  // "error convert to ..." / "error"
void showEngineFailure(QWidget* dialog);                    // the hint to convert to AVI first
void showNotQuickTime();                                    // "This is not a QuickTime ..."
// Message of a finished MOV conversion; NeedQuickTime and Silent show no box.
void showMovOutcome(MovOutcome outcome);
// "Stop the converting?" / "Sure", OK and Cancel: true for OK.
bool confirmStop(QWidget* dialog);

// The information dialog's lines for the QuickTime notice (caption "Convert Error").
QStringList quickTimeNoticeLines(const QString& downloadAddress);

extern const char* const kEngineFailureText;

}  // namespace kavelo::convert
