// The element model read from the CAD: the classes that the raster editing asks for. The exact class of
// an element is its Kind(); a descendant is never taken for its base (a polyarc is no polyline).
#pragma once

#include "core/CadTypes.h"

#include <QString>

enum class CmKind { Entity, Graphic, Polyline, Polyarc, Text };

class CmEntity {
public:
    virtual ~CmEntity() = default;
    virtual CmKind Kind() const { return CmKind::Entity; }
    QString fLayer;
    int32_t fColor = 0;
    QString Handle;
    QString XDataString;
    bool Selected = false;
};

class CmGraphicEntity : public CmEntity {
public:
    CmKind Kind() const override { return CmKind::Graphic; }
    QString fLineStyle;
    double fWeight = 0;
};

class CmPolylineEntity : public CmGraphicEntity {
public:
    CmKind Kind() const override { return CmKind::Polyline; }
    // The closing vertex of a closed polyline is not stored twice.
    bool Closed = false;
    TPointList Vertices;
};

class CmPolyarcEntity : public CmPolylineEntity {
public:
    CmKind Kind() const override { return CmKind::Polyarc; }
};

class CmTextEntity : public CmEntity {
public:
    CmKind Kind() const override { return CmKind::Text; }
    QString Text;
    double x = 0, y = 0, z = 0;
};
