#pragma once
// The world transform of a parameter type's edit widget (its scene node,
// brought up to date first), in whose plane the colour picker and the
// function plot are drawn.
//
// Stand-in until the toolkit's widgets carry scene nodes: the identity frame.

class C3DUIContainer;
class COrientation;

COrientation GetEditWidgetWorldFrame(C3DUIContainer* widget);
