#pragma once
// Hands the level edit layer (editors) what it reaches above itself: the
// game constants' types, the fire, the rules' records and the command layer.

void RegisterLevelEditServices();
