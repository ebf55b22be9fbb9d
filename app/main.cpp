#include "Client.h"
#include "ProgramManager.h"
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
    const QString package = Client::packagePathArgument(argc, argv);
    if (!package.isEmpty())
        ProgramManager::getInstance()->open(package);
    const int result = app.exec();
    client.reset();
    return result;
}
