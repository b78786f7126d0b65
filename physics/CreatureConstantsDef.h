#pragma once
// The parameter type "CreatureConstants": the typed constants of a creature.
// Until the physics subsystem brings its move-state definitions, the group
// holds the members that do not depend on them.

class CParamDef;
class CParamManager;

class CCreatureConstantsDef {
 public:
  // The registered "CreatureConstants" type of the manager (the game world's
  // when none is given); built and registered on first use.
  static CParamDef* Build(CParamManager* manager = nullptr);
};
