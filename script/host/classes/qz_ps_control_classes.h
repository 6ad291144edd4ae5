#pragma once

#include "script/host/classes/qz_ps_classes.h"

#include <vector>

// The class references of the components and controls the script host offers scripts (TComponent,
// TControl, TForm, TButton, TEdit, TLabel, TTimer, TPanel, TCheckBox, TComboBox, TMemo, TMenuItem): their
// properties and methods written down as type information, read through the widgets' Qt meta-properties where
// they have them, so that the reflection helper and the generic member routines reach them by name.
namespace QzPsControlClasses {

// TComponent's members (Name, Tag, Owner, ComponentCount, FindComponent), added to its class reference.
void DescribeComponent(TQzMetaClass& AClass);

const TQzMetaClass* ControlClass();
const TQzMetaClass* FormClass();
const TQzMetaClass* ButtonClass();
const TQzMetaClass* EditClass();
const TQzMetaClass* LabelClass();
const TQzMetaClass* TimerClass();
const TQzMetaClass* PanelClass();
const TQzMetaClass* CheckBoxClass();
const TQzMetaClass* ComboBoxClass();
const TQzMetaClass* MemoClass();
// The platform's string list (the items of combo boxes and memos).
const TQzMetaClass* StringListClass();
// TMenuItem: a menu item with the items of its sub-menu.
const TQzMetaClass* MenuItemClass();

// The control classes above, parents first.
std::vector<const TQzMetaClass*> Classes();
// Declares the classes above that the engine does not know yet (the stock library declares the
// host's first five), each through its class reference.
void DeclareMissing(TScriptEngine& AEngine);

// Shared by the library's class references.
TQzTypeRef BooleanType();
TQzTypeRef StringType();
TQzTypeRef IntegerType();
// A property read and written through the object's Qt property AQtName (its type converts to AType).
TQzPropertyRtti QtProperty(const QString& AName, const TQzTypeRef& AType, const char* AQtName,
                           bool AWritable = true);
// A method without parameters or result.
TQzMethodRtti Procedure(const QString& AName, std::function<void(TObject*)> ABody);

} // namespace QzPsControlClasses
