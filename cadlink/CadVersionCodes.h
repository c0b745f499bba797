// The CAD's versions as the link compares them: the version codes kept in `CadVersion` (which product or
// release of the platform runs) and the version numbers that GetCadVersion reads from the CAD.
#pragma once

#include <cstdint>

// Version codes (`CadVersion`); 0 the plain platform.
enum CadVersionCode : int32_t {
    cvPlain = 0,
    cvAcadLtNoVba = 121,      // AutoCAD LT, recognised when the VBA check failed
    cvAcadLt = 122,           // AutoCAD LT, recognised by the application's name or by its DDE service
    cvBricscad17 = 126,       // BricsCAD 17 or later
    cvUstnXm = 201,           // MicroStation XM
    cvProgeCad2010 = 210,     // progeCAD 2010 or 2011
    cvZwCad2007 = 212,
    cvZwCad2008 = 213,
    cvZwCad2009 = 214,
    cvZwCad2010 = 215,        // ZwCAD 2010, 2011, 2012 or 2015
    cvZwCad2017 = 216,        // ZwCAD 2017 to 2018
    cvZwCad2019 = 217,        // ZwCAD 2019 to 2021
    cvZwCad2022 = 218,        // ZwCAD 2022 and later
    cvGstarCad2010 = 222,     // GstarCAD 2010 or 2011
    cvGstarCad2012 = 223,
    cvGstarCad2022 = 224,
    cvProgeCad2013 = 233,
    cvProgeCad2017 = 237,     // progeCAD 2017 or 2018
    cvNanoCad = 250,
    cvIntersoftIcad = 260,    // INTERsoft IntelliCAD
    cvCarlsonIcad2019 = 261,
    cvCarlsonIcad2021 = 262,
    cvDesignCadExpress = 411,
};

// Version numbers (`CadVersionNumber`, GetCadVersion).
inline constexpr float kUstnV8Release = 8;       // MicroStation V8 and later
inline constexpr float kUstnV8Version = 8.01f;   // a MicroStation answering 8.0 still works as V7
inline constexpr float kUstnConnectVersion = 10; // MicroStation CONNECT: no BASIC macros, new element calls
inline constexpr float kAcad2010Version = 17.9f; // AutoCAD 2010 (R18) and later answer more than this
inline constexpr float kBricscad17Version = 17;
inline constexpr float kAres2017Version = 17;    // Ares 2017 and later take no SendCommand
inline constexpr float kDesignCad17Version = 17;
inline constexpr float kDesignCad19Version = 19;
