// The application icon, from the PNGs embedded as Qt resources.
#pragma once

#include <QIcon>

QIcon ApplicationIcon();
