#pragma once
// The world transform of a parameter type's edit widget (its scene node,
// brought up to date first), in whose plane the colour picker and the
// function plot are drawn; the identity frame for a widget without a node.

class C3DUIContainer;
class COrientation;

COrientation GetEditWidgetWorldFrame(C3DUIContainer* widget);
