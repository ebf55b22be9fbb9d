/*
 * Edits the settings of an Internet proxy, with optional authentication. load() and store() move
 * the values between the widgets and QSettings, the password going through SecretStore in both
 * directions. The two check boxes enable the fields that depend on them, and nothing is written
 * until the owner calls store().
 */
#include "OptionsProxy.h"

#include "SecretStore.h"
#include "SettingsValue.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// Returns its argument so that a widget can be created and named within the initializer list.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// The fields take m_group as their parent, so it must be initialised before them. That follows the
// order of declaration in the class, not the order written here.
OptionsProxy::OptionsProxy(QWidget *parent)
    : QWidget(parent)
    , m_proxy(named(new QCheckBox(tr("Use a proxy for Internet connection"), this), "proxy"))
    , m_group(named(new QGroupBox(tr("Proxy settings"), this), "groupProxy"))
    , m_address(named(new QLineEdit(m_group), "proxyAddress"))
    , m_port(named(new QLineEdit(m_group), "proxyPort"))
    , m_auth(named(new QCheckBox(m_group), "proxyAuth"))
    , m_login(named(new QLineEdit(m_group), "proxyLogin"))
    , m_password(named(new QLineEdit(m_group), "proxyPassword"))
    , m_passwordLost(named(new QLabel(tr("The saved password could not be read. Please enter it "
                                         "again."),
                                      m_group),
                           "proxyPasswordLost"))
{
    resize(429, 195);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->addWidget(m_proxy);
    layout->addWidget(m_group);

    auto *form = named(new QFormLayout(m_group), "formLayout");
    form->addRow(tr("Address"), m_address);
    form->addRow(tr("Port"), m_port);
    form->addRow(tr("Authentication"), m_auth);
    form->addRow(tr("Login"), m_login);
    form->addRow(tr("Password"), m_password);
    form->addRow(QString(), m_passwordLost);
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordLost->setWordWrap(true);
    m_passwordLost->setStyleSheet(QStringLiteral("color: #c00"));

    connect(m_proxy, &QCheckBox::stateChanged, this, &OptionsProxy::on_proxy_stateChanged);
    connect(m_auth, &QCheckBox::stateChanged, this, &OptionsProxy::on_proxyAuth_stateChanged);
    load();
}

// The enabled states are set explicitly because setChecked() signals only a change. With the proxy
// off at first start, the box is already unchecked, no slot runs, and the group would stay
// enabled.
void OptionsProxy::load()
{
    QSettings settings;
    const bool proxy = SettingsValue::boolean(settings.value(QStringLiteral("proxy")), false);
    m_group->setEnabled(proxy);
    m_proxy->setChecked(proxy);
    m_address->setText(SettingsValue::text(settings.value(QStringLiteral("proxyAddress"))));
    m_port->setText(SettingsValue::text(settings.value(QStringLiteral("proxyPort"))));
    const bool auth = SettingsValue::boolean(settings.value(QStringLiteral("proxyAuth")), false);
    m_auth->setChecked(auth);
    m_login->setText(SettingsValue::text(settings.value(QStringLiteral("proxyLogin"))));
    const std::optional<QString> password =
        SecretStore::forUser().read(settings, QStringLiteral("proxyPassword"));
    m_password->setText(password.value_or(QString()));
    // Tests the optional, not its text: an empty password that was read counts as read, and the
    // message appears only when reading failed.
    m_passwordLost->setVisible(!password);
    m_login->setEnabled(auth);
    m_password->setEnabled(auth);
}

// Address and port are stored as typed, without a check. The password comes last, so if it cannot
// be saved the other values are already set and the user is merely warned.
void OptionsProxy::store()
{
    QSettings settings;
    settings.setValue(QStringLiteral("proxy"), m_proxy->isChecked());
    settings.setValue(QStringLiteral("proxyAddress"), m_address->text());
    settings.setValue(QStringLiteral("proxyPort"), m_port->text());
    settings.setValue(QStringLiteral("proxyAuth"), m_auth->isChecked());
    settings.setValue(QStringLiteral("proxyLogin"), m_login->text());
    if (SecretStore::forUser().write(settings, QStringLiteral("proxyPassword"),
                                     m_password->text())) {
        m_passwordLost->hide();
    } else {
        QMessageBox::warning(this, tr("Proxy password"),
                             tr("The proxy password was not saved: the key that protects it "
                                "cannot be used. The key must belong to you and be readable "
                                "by you alone."));
    }
}

// Disabling the group also disables the fields inside it, whatever their own setting. Login and
// password thus stay out of reach while the proxy is off, and return to the state given by m_auth
// when it is turned on.
void OptionsProxy::on_proxy_stateChanged(int arg1)
{
    m_group->setEnabled(arg1 == Qt::Checked);
}

void OptionsProxy::on_proxyAuth_stateChanged(int arg1)
{
    m_login->setEnabled(arg1 == Qt::Checked);
    m_password->setEnabled(arg1 == Qt::Checked);
}
