#pragma once
// The program's message dialog: a caption by kind ("Atentie !", "Eroare", "Informatie",
// "Confirmare"), the title as a heading, the text as centred lines, and the chosen buttons
// (DA, NU, RENUNT, OK) spread evenly across the bottom. The kinds, button bits and results
// are those of storage/interaction.h. The first button is the default; with the DefaultNu
// bit (a question whose DA destroys something) NU is, so Enter does not destroy.

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;

namespace kadrela::app {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget *parent = nullptr);

    // Shows the message modally and returns the button's result: DA 6, NU 7, RENUNT 2,
    // OK 1; Esc or the close box give 2. With no button bit set nothing is shown and the
    // result is 2.
    static int Mesaj(QWidget *parent, const QString &title, const QString &text, int buttons, int kind);

    // Fills the window without showing it (Mesaj does this before exec()).
    void prepare(const QString &title, const QString &text, int buttons, int kind);
    int answer() const { return m_answer; }

    // What the window shows, for its callers' tests.
    QString heading() const;
    QList<QLabel *> lineLabels() const { return m_lines; }
    QList<QPushButton *> buttonList() const { return m_buttons; }

    static QString captionOf(int kind);
    // One line of the text as rich text: character 1 starts bold, character 2 ends it.
    static QString lineToHtml(const QString &line);
    // The text's lines: split at "\r"; a "\n" that follows the "\r" belongs to the break.
    static QStringList splitLines(const QString &text);

private:
    QLabel *m_icon = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_band = nullptr;
    QWidget *m_linesBox = nullptr;
    QWidget *m_buttonBox = nullptr;
    QList<QLabel *> m_lines;
    QList<QPushButton *> m_buttons;
    int m_answer = 2;
};

} // namespace kadrela::app
