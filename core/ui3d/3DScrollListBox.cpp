#include "core/ui3d/3DScrollListBox.h"

#include <strings.h>

#include "core/ui3d/3DUITextField.h"

C3DUIElement* C3DScrollListBox::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  auto* field = dynamic_cast<C3DUITextField*>(added);
  if (field != nullptr && strcasecmp(field->GetName(), "Text") == 0) {
    SetTextPartIndex(GetNumChildren() - 1);
    field->SetGrowable(true);
    field->TrimLines();
  }
  return added;
}
