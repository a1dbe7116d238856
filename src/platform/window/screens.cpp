/*
 * Reads the screens' usable rectangles from Qt afresh on each call and keeps no state.
 */
#include "platform/window/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

std::vector<QRect> AvailableScreenAreas()
{
    std::vector<QRect> areas;
    // The cast also yields null when no application object exists, so that case returns empty too.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
    return areas;
}

}  // namespace platform
