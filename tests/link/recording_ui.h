#pragma once

#include "operations/operation_texts.h"
#include "operations/user_interface.h"

#include <QStringList>

namespace velmaro {

// Records every call a module operation makes, one readable line per call,
// and answers the password prompt as told.
class RecordingUserInterface : public UserInterface {
public:
    enum class PasswordAnswer { Give, Cancel, Hold };

    QStringList calls;
    QStringList messages;  // "title: text"
    QString status;
    bool portIndicator = false;
    bool progressVisible = false;
    int progressMaximum = 100;
    int progressValue = 0;
    // Every progress value, in order, whereas progressValue keeps only the last one.
    QList<int> progressValues;
    // Counts every prompt, including those that were held.
    int passwordPrompts = 0;

    PasswordAnswer passwordAnswer = PasswordAnswer::Give;
    QString password = QStringLiteral("1234");
    // Set only under Hold. A later held prompt replaces the earlier callback, so only the latest
    // one can still be answered.
    std::function<void(std::optional<QString>)> heldPassword;

    // The report's closing message, as the window would show it.
    void showReport(const OperationReport &report) override
    {
        // Icon names are looked up by the closing message's icon as an integer index.
        static const char *const icons[] = {"error", "warning", "information"};
        const ClosingMessage message = closingMessage(report);
        // A report whose closing text is empty is recorded in neither messages nor calls.
        if (message.text.isEmpty())
            return;
        messages << message.title + QStringLiteral(": ") + message.text;
        calls << QStringLiteral("message %1 %2: %3").arg(QLatin1String(icons[int(message.icon)]), message.title, message.text);
    }
    void setStatus(const QString &text) override
    {
        status = text;
        calls << QStringLiteral("status ") + text;
    }
    void setPortIndicator(bool open) override
    {
        portIndicator = open;
        calls << (open ? QStringLiteral("green") : QStringLiteral("red"));
    }
    void setBusy(bool busy) override
    {
        progressVisible = busy;
        calls << (busy ? QStringLiteral("busy") : QStringLiteral("idle"));
    }
    void setProgress(const OperationProgress &progress) override
    {
        progressMaximum = progress.maximum;
        progressValue = progress.current;
        progressValues << progress.current;
        calls << QStringLiteral("progress %1/%2").arg(progress.current).arg(progress.maximum);
    }
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override
    {
        ++passwordPrompts;
        calls << QStringLiteral("password?");
        switch (passwordAnswer) {
        case PasswordAnswer::Give:
            // Give and Cancel answer synchronously, so the operation goes on before
            // askAccessPassword returns.
            done(password);
            break;
        case PasswordAnswer::Cancel:
            done(std::nullopt);
            break;
        case PasswordAnswer::Hold:
            heldPassword = std::move(done);
            break;
        }
    }
};

} // namespace velmaro
