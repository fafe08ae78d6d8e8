#pragma once
// The files the program hands to their associated program (a printed receipt, a written
// list), caught instead. A target that includes this header lists it among its sources,
// so that its class gets its meta-object.

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kadrela::testing {

// While it lives, the files the program asks to open with their program land here.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QStringList files; // full paths, in the order opened
    QStringList names() const
    {
        QStringList out;
        for (const QString &file : files)
            out << QFileInfo(file).fileName();
        return out;
    }

public slots:
    void open(const QUrl &url) { files << url.toLocalFile(); }
};

} // namespace kadrela::testing
