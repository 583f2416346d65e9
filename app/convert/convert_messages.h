// Every message box of the conversion dialog, with its exact text, caption
// and icon. Boxes "with no owner" are parentless.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace kavelo::convert {

enum class MovOutcome;

// A failure's text is followed on a second line by the engine's reason, when
// it gave one.
void showConvertError(QWidget* dialog, const QString& reason = {});  // "Convert error!" / "Error"
// A job of the engine mode that did not start: "error convert to avi",
// "... divx" or "... mpeg" / "error"
void showStartError(QWidget* dialog, int convertMode, const QString& reason = {});
// The hint to convert to AVI first.
void showEngineFailure(QWidget* dialog, const QString& reason = {});
void showNotQuickTime();  // "This is not a QuickTime ..."
// Message of a finished conversion; NeedQuickTime, Stopped and Silent show no box.
void showOutcome(MovOutcome outcome);
// "Stop the converting?" / "Sure", OK and Cancel: true for OK.
bool confirmStop(QWidget* dialog);
// "<name> already exists. Replace it?", Yes and No with No the default: true for Yes.
bool confirmReplace(QWidget* dialog, const QString& name);
// An empty file field, named by its label ("Input File", "Output File");
// `purpose` says what the file is needed for.
void showEmptyField(QWidget* dialog, const QString& field, const QString& purpose);

// The information dialog's lines for the QuickTime notice (caption "Convert Error").
QStringList quickTimeNoticeLines(const QString& downloadAddress);

extern const char* const kEngineFailureText;

}  // namespace kavelo::convert
