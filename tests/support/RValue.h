#pragma once

#include "IRSession.h"

#include <QtTest>

// What R makes of `expression` now, after running `statement` first when
// one is given; "<timeout>" or "<no value>" when R says nothing.
inline QString valueInR(IRSession &r, const QString &expression,
                        const QString &statement = QString())
{
    const QString name = QStringLiteral("check");
    r.forgetVariable(name);
    if (!statement.isEmpty())
        r.execute(statement, QStringLiteral("[test]"));
    r.execute(IRSession::variableCommand(name, expression), QStringLiteral("[test]"));
    if (!QTest::qWaitFor([&r] { return r.isReady(); }, 30000))
        return QStringLiteral("<timeout>");
    return r.hasVariable(name) ? r.variable(name) : QStringLiteral("<no value>");
}
