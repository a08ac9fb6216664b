// The main window as the core's report sink: the lines of a file command
// for the status row and the error boxes.
#include "app/application_window.h"

#include "editors/gui_helpers.h"

#include <QLabel>
#include <QStatusBar>
#include <QStringList>

void ApplicationWindow::reportSink(ReportStream stream, const char* text, void* window)
{
    auto* self = static_cast<ApplicationWindow*>(window);
    if (self->previous_sink_)
        self->previous_sink_(stream, text, self->previous_user_);
    if (self->keeping_)
        self->keepMessage(text);
}

// Messages come in pieces (a line may be printed word by word): whole
// lines are kept, blank ones dropped.
void ApplicationWindow::keepMessage(const char* text)
{
    partial_line_ += text ? text : "";
    size_t start = 0;
    for (size_t nl; (nl = partial_line_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = partial_line_.substr(start, nl - start);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (static_cast<int>(messages_.size()) < kMessageLines)
            messages_.push_back(line);
        else
            messages_cut_ = true;
    }
    partial_line_.erase(0, start);
}

void ApplicationWindow::messagesBegin()
{
    messages_.clear();
    messages_cut_ = false;
    partial_line_.clear();
    keeping_ = true;
}

void ApplicationWindow::messagesEnd()
{
    if (!partial_line_.empty())
        keepMessage("\n");
    keeping_ = false;
    messages_label_->setText(messagesText(QStringLiteral("  ")));
    messages_label_->setToolTip(messagesText(QStringLiteral("\n")));
    // What the command reported shows at once, before any earlier status text.
    if (!messages_.empty())
        status_bar_->clearMessage();
}

QStringList ApplicationWindow::messageLines() const
{
    QStringList lines;
    for (const std::string& line : messages_)
        lines << QString::fromLocal8Bit(line.c_str()).trimmed();
    return lines;
}

QString ApplicationWindow::messagesText(const QString& separator) const
{
    QStringList lines = messageLines();
    if (messages_cut_)
        lines << QStringLiteral("...");
    return lines.join(separator);
}

void ApplicationWindow::fileErrorBox(const char* text)
{
    const QString head = QString::fromLocal8Bit(text ? text : "");
    QStringList lines = messageLines();
    bool cut = messages_cut_;
    // The box shows a limited text: whole lines go rather than "...".
    auto compose = [&] {
        QString message = head;
        if (!lines.isEmpty() || cut)
            message += QStringLiteral("\n\n") + lines.join('\n');
        if (cut)
            message += lines.isEmpty() ? QStringLiteral("...") : QStringLiteral("\n...");
        return message.toUtf8();
    };
    QByteArray message = compose();
    while (message.size() > kBoxTextBytes && !lines.isEmpty()) {
        lines.removeLast();
        cut = true;
        message = compose();
    }
    errorBox(message.constData());
}
