#include "Client.h"
#include "Resources.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelgard"));
    QApplication::setApplicationName(QStringLiteral("ORVO"));
    QApplication::setApplicationVersion(QStringLiteral(ORVO_VERSION));
    Resources::init();

    auto client = std::make_unique<Client>();
    const int result = app.exec();
    client.reset();
    return result;
}
