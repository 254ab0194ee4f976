/*
 * Implements the dialog service with modal Qt boxes and file dialogs parented to the active
 * window, converting program text to Qt going in and back coming out. dialogs() returns an
 * installed service when there is one, and otherwise a function-local QtDialogs created on first
 * use. setDialogs only swaps the pointer.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "base/Errors.h"
#include "base/Text.h"

namespace valdorin::platform {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(toUtf8(text));
}

// A text for a message box: cut to what it can lay out at once (a 10 MB name would freeze the
// window while the box measures it).
QString boxText(const std::string& text) {
    return qt(readableMessage(text));
}

// "desc|pattern|desc|pattern" to Qt's "desc (pattern);;desc (pattern)".
QString qtFilter(const std::string& filter) {
    // Pairs are taken in order and a trailing description without a pattern is dropped; semicolons
    // between patterns become spaces, so "Songs|*.sng;*.txt" gives "Songs (*.sng *.txt)".
    const QStringList parts = qt(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

QWidget* parentWindow() {
    // Null when no window of the application is active, in which case the box or dialog has no
    // parent.
    return QApplication::activeWindow();
}

class QtDialogs : public Dialogs {
  public:
    void error(const std::string& message) override {
        QMessageBox box(QMessageBox::Critical, "Valdorin", boxText(message), QMessageBox::Ok,
                        parentWindow());
        box.exec();
    }
    void notice(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::NoIcon, boxText(caption), boxText(text), QMessageBox::Ok,
                        parentWindow());
        box.exec();
    }
    bool askYesNo(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Question, boxText(caption), boxText(text),
                        QMessageBox::Yes | QMessageBox::No, parentWindow());
        return box.exec() == QMessageBox::Yes;
    }
    bool askOkCancel(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Question, boxText(caption), boxText(text),
                        QMessageBox::Ok | QMessageBox::Cancel, parentWindow());
        return box.exec() == QMessageBox::Ok;
    }
    std::optional<std::string> openFile(const FileDialogSpec& request) override {
        QFileDialog dialog(parentWindow(), qt(request.title), qt(request.directory),
                           qtFilter(request.filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        return run(dialog, request);
    }
    std::optional<std::string> saveFile(const FileDialogSpec& request) override {
        // A folder request uses an open-mode directory dialog, ignoring the filter, the proposed
        // name and the overwrite option.
        if (request.folder) {
            QFileDialog dialog(parentWindow(), qt(request.title), qt(request.directory));
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            return run(dialog, request);
        }
        QFileDialog dialog(parentWindow(), qt(request.title), qt(request.directory),
                           qtFilter(request.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.fileName.empty())
            dialog.selectFile(qt(request.fileName));
        // Qt's save dialog asks before overwriting by default, so the option is set only when the
        // spec wants no prompt.
        if (!request.overwritePrompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        return run(dialog, request);
    }

    bool openDocument(const std::string& path) override {
        // A relative path is resolved against the process's current directory before it becomes a
        // file URL.
        return QDesktopServices::openUrl(
            QUrl::fromLocalFile(QDir::current().absoluteFilePath(qt(path))));
    }

  private:
    static std::optional<std::string> run(QFileDialog& dialog, const FileDialogSpec& request) {
        // The leading dot is stripped because Qt's default suffix takes the extension alone:
        // ".sng" and "sng" both become "sng". A cancelled dialog, or one accepted with nothing
        // selected, gives nullopt; otherwise the first selected path is returned.
        std::string ext = request.defaultExt;
        if (!ext.empty() && ext.front() == '.')
            ext.erase(0, 1);
        if (!ext.empty())
            dialog.setDefaultSuffix(qt(ext));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return fromUtf8(dialog.selectedFiles().first().toStdString());
    }
};

// Not owned; while null, dialogs() hands out the Qt implementation.
Dialogs* g_service = nullptr;

}  // namespace

Dialogs& dialogs() {
    static QtDialogs qtDialogs;
    return g_service ? *g_service : qtDialogs;
}

void setDialogs(Dialogs* service) {
    g_service = service;
}

}  // namespace valdorin::platform
