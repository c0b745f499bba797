// The CAD-independent model of drawing elements read from a CAD program. Every entity has one owner
// (a group owns its members, a symbol its attributes); Kind() is the exact class, and a descendant is
// never taken for its base (an arc is no circle, a polyarc no polyline).
#pragma once

#include "core/CadTypes.h"

#include <QString>
#include <memory>
#include <vector>

namespace elements {

enum class CmKind { Entity, Entities, Graphic, Polyline, Polyarc, Symbol, Circle, Arc, Text };

class CmEntity {
public:
    CmEntity() = default;
    CmEntity(const CmEntity&) = delete;
    CmEntity& operator=(const CmEntity&) = delete;
    virtual ~CmEntity() = default;
    virtual CmKind Kind() const { return CmKind::Entity; }
    // Layer and colour; a graphic entity also takes line style and weight from a graphic source.
    virtual void CopyPropertiesFromEntity(const CmEntity& entity);

    QString fLayer;
    int32_t fColor = 0;
    QString Handle;
    QString XDataString;
    bool Selected = false;
};

using CmEntityPtr = std::unique_ptr<CmEntity>;

class CmEntities : public CmEntity {
public:
    CmKind Kind() const override { return CmKind::Entities; }
    void AddEntity(CmEntityPtr entity) { EntList.push_back(std::move(entity)); }
    // Null for an index outside the list.
    CmEntity* GetEntity(int id) const;
    // Removes the member from the list and hands it over.
    CmEntityPtr TakeEntity(int id);
    int Count() const { return static_cast<int>(EntList.size()); }
    void SelectAll();
    void DeselectAll();
    void Clear();

    std::vector<CmEntityPtr> EntList;
};

class CmGraphicEntity : public CmEntity {
public:
    CmKind Kind() const override { return CmKind::Graphic; }
    void CopyPropertiesFromEntity(const CmEntity& entity) override;

    QString fLineStyle;
    double fWeight = 0;
};

class CmPolylineEntity : public CmGraphicEntity {
public:
    CmKind Kind() const override { return CmKind::Polyline; }
    virtual void AddVertex(double x, double y, double z) { Vertices.AddPoint(x, y, z); }
    virtual void DeleteVertex(int i) { Vertices.DeletePoint(i); }
    // Signed area of the vertex polygon, closing edge included; bulges do not count.
    double GetArea() const { return Vertices.Area(); }

    // The closing vertex of a closed polyline is not stored twice.
    bool Closed = false;
    TPointList Vertices;
    std::vector<std::unique_ptr<TPointList>> Interiors;
};

// Bulge i is tan(sweep / 4) of the segment from vertex i to vertex i + 1, positive counter-clockwise.
class CmPolyarcEntity : public CmPolylineEntity {
public:
    CmKind Kind() const override { return CmKind::Polyarc; }
    void AddVertex(double x, double y, double z) override;
    void AddVertexB(double x, double y, double z, double bulge);
    void DeleteVertex(int i) override;

    std::vector<double> Bulges;
};

class CmTextEntity;

// A cell, block reference or point (a point has an empty SymbolName).
class CmSymbolEntity : public CmGraphicEntity {
public:
    CmKind Kind() const override { return CmKind::Symbol; }
    // tag1=value1;tag2=value2 over the attributes.
    QString GetAttrString(bool SkipEmptyAttr) const;
    std::unique_ptr<CmSymbolEntity> Copy() const;

    QString SymbolName;
    double x = 0, y = 0, z = 0;
    double rotation = 0;
    double scale = 1.0;
    std::vector<std::unique_ptr<CmTextEntity>> Attributes;
};

class CmCircleEntity : public CmGraphicEntity {
public:
    CmKind Kind() const override { return CmKind::Circle; }
    double x = 0, y = 0, z = 0;
    double radius = 0;
};

class CmArcEntity : public CmCircleEntity {
public:
    CmKind Kind() const override { return CmKind::Arc; }
    TCadPoint3D StartPoint() const;
    TCadPoint3D EndPoint() const;
    double startAngle = 0;
    double sweepAngle = 0;
};

class CmTextEntity : public CmEntity {
public:
    CmKind Kind() const override { return CmKind::Text; }
    // The point the text refers to: its own, or an end of its leader.
    void GetDestinationPoint(double& dstx, double& dsty) const;
    std::unique_ptr<CmTextEntity> Copy() const;

    QString Text;
    double x = 0, y = 0, z = 0;
    double rotation = 0;
    double FontHeight = 1.0;
    double FontWidith = 1.0;
    float Weight = 0;
    int32_t alignment = 0;
    bool mask = false;
    std::unique_ptr<CmPolylineEntity> Leader;
};

// Neither a text nor a group: carries line style and weight.
bool IsGraphicEntity(const CmEntity* entity);

} // namespace elements
