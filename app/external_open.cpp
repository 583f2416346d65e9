#include "external_open.h"

#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <memory>

#include "app_config.h"

namespace plovex {
namespace {

// xdg-open, then $BROWSER: a colon-separated list of commands, each with
// "%s" for the target or taking it as its last argument.
QList<QStringList> Openers(const QString& target) {
    QList<QStringList> openers{{"xdg-open", target}};
    const QString browsers = qEnvironmentVariable("BROWSER");
    for (const QString& entry : browsers.split(':', Qt::SkipEmptyParts)) {
        QStringList command = QProcess::splitCommand(entry);
        if (command.isEmpty()) continue;
        if (entry.contains("%s")) {
            command.replaceInStrings("%s", target);
        } else {
            command << target;
        }
        openers << command;
    }
    return openers;
}

void ShowWhereItIs(const QString& target, const QString& what, QWidget* owner) {
    QMessageBox box(QMessageBox::Information, config::kProductName,
                    "No program could open " + what + ".\nOpen it in your browser:\n" + target,
                    QMessageBox::Ok, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

// Tries the openers in turn. A program that keeps running (a browser started
// in the foreground) counts as success; it is never stopped by us.
void TryOpener(std::shared_ptr<QList<QStringList>> openers, const QString& target,
               const QString& what, QPointer<QWidget> owner) {
    if (openers->isEmpty()) return ShowWhereItIs(target, what, owner);
    const QStringList command = openers->takeFirst();
    auto* process = new QProcess;
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto next = [=] {
        process->deleteLater();
        TryOpener(openers, target, what, owner);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [=](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) next();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [=](int code, QProcess::ExitStatus status) {
                         if (code == 0 && status == QProcess::NormalExit) {
                             process->deleteLater();
                         } else {
                             next();
                         }
                     });
    process->start();
}

}  // namespace

void OpenExternally(const QString& target, const QString& what, QWidget* owner) {
    TryOpener(std::make_shared<QList<QStringList>>(Openers(target)), target, what, owner);
}

}  // namespace plovex
