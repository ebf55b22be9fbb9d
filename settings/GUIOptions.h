#pragma once

#include <QDialog>
#include <QSettings>

#include <functional>

class OptionsProxy;
class QLabel;
class QLineEdit;
class QPushButton;
class IRSession;

// The options dialog: paths of R and texify, the output folder, the proxy and
// the shared configuration file. Building it loads the settings and hands the
// R path and the output folder to R.
class GUIOptions : public QDialog
{
    Q_OBJECT

public:
    // How R and texify are found; replaceable for tests.
    struct Detectors
    {
        std::function<QString()> r;
        std::function<QString()> texify;
    };
    static Detectors platformDetectors();

    // The one options dialog, created on first call with `parent`.
    static GUIOptions *getInstance(QWidget *parent = nullptr);
    explicit GUIOptions(QWidget *parent = nullptr, IRSession *r = nullptr,
                        Detectors detectors = platformDetectors());

    bool isFirstTime() const { return m_firstTime; }
    // Reads the configuration file named in the settings and applies it.
    void applyConfigFile();

    QLineEdit *rPathEdit() const { return m_rPath; }
    QLineEdit *outputEdit() const { return m_output; }
    QLineEdit *latexEdit() const { return m_latex; }
    OptionsProxy *proxy() const { return m_proxy; }

public slots:
    void configFile();
    void unlinkConfigFile();
    void buttonAutoDetectR();
    void chooseR();
    void chooseOutput();
    void buttonAutoDetectLatex();
    void chooseLatex();
    void submit();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void load();
    void restoreFields();
    // Puts a detected path into `field`, or warns that none was found.
    void autoDetect(const QString &found, QLineEdit *field, const QString &title,
                    const QString &notFound);
    void chooseExecutable(const QString &fileName, QLineEdit *field);
    QPushButton *button(const QString &text, const char *icon);

    IRSession *m_r;
    Detectors m_detectors;
    QSettings m_settings;
    bool m_firstTime = false;
    QPushButton *m_unlink = nullptr;
    QLabel *m_firstTimeHint = nullptr;
    QLineEdit *m_rPath = nullptr;
    QLineEdit *m_output = nullptr;
    QLineEdit *m_latex = nullptr;
    OptionsProxy *m_proxy = nullptr;
};
