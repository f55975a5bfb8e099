#include "uuid.h"

#include <QUuid>

namespace twiglore {

QString newUuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace twiglore
