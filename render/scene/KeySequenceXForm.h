#pragma once
// Plays an animation sequence on the nodes it drives: each node's key track
// is evaluated at the sequence's time, mapped through the play mode of the
// sequence's clip.

#include "render/scene/XFormControlOp.h"

class CAnimSequenceTable;
struct AnimSequenceRecord;

class CKeySequenceXForm : public CXFormControlOp {
 public:
  // The record lives in the table, which outlives the operation (both belong
  // to the source mesh). Without a record the tracks play at the raw time.
  CKeySequenceXForm(const CAnimSequenceTable* table, const AnimSequenceRecord* record, float time,
                    float speed);

  // As a new operation of the arguments (one that drives no node).
  void Reset(const CAnimSequenceTable* table, const AnimSequenceRecord* record, float time, float speed);

  const char* GetName() override;
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
  float EvaluateFade(CXFormNode* node, int32_t index) override;
  void Advance(float seconds) override;

  const CAnimSequenceTable* m_pTable;
  const AnimSequenceRecord* m_pRecord;
  float m_Time;
  float m_Speed;

 private:
  // The time on the node's track, or false when the sequence has no clip.
  bool GetTrackTime(const CXFormNode* node, float& out) const;
};
