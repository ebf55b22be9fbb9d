#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The proxy part of the options dialog.
class OptionsProxy : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsProxy(QWidget *parent = nullptr);

    // Fills the widgets from the settings store.
    void load();
    // Writes the widgets to the settings store.
    void store();

private slots:
    void on_proxy_stateChanged(int arg1);
    void on_proxyAuth_stateChanged(int arg1);

private:
    QCheckBox *m_proxy;
    QGroupBox *m_group;
    QLineEdit *m_address;
    QLineEdit *m_port;
    QCheckBox *m_auth;
    QLineEdit *m_login;
    QLineEdit *m_password;
    // Shown when the saved password can no longer be read.
    QLabel *m_passwordLost;
};
