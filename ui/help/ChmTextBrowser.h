#pragma once

#include <QTextBrowser>

class ChmHelpFile;

// A text browser whose pages, style sheets and images come out of a compiled HTML Help file.
//
// Pages are addressed by URLs of the scheme kScheme whose path is the object path inside the
// file ("chm:/options.htm#hidsys"); relative links resolve against the page shown, as on the
// web. Links to other schemes (http, mailto, ...) are handed to the desktop.
class ChmTextBrowser : public QTextBrowser {
    Q_OBJECT

public:
    static constexpr char kScheme[] = "chm";

    // The browser reads from helpFile, which must outlive it (or be replaced by SetHelpFile).
    explicit ChmTextBrowser(const ChmHelpFile* helpFile, QWidget* parent = nullptr);

    void SetHelpFile(const ChmHelpFile* helpFile);

    // The URL of a topic path inside the file ("options.htm#hidsys" gives
    // "chm:/options.htm#hidsys").
    static QUrl TopicUrl(const QString& topic);

    // The topic path of a URL of this browser, with its fragment: "options.htm#hidsys".
    static QString TopicOf(const QUrl& url);

    // Resources come from the help file; a page that it lacks becomes a short notice.
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    QUrl Resolved(const QUrl& name) const;

    const ChmHelpFile* m_helpFile;
};
