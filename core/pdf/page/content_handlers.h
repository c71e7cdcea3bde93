// Operators that make page objects or read resources; the operator table of
// content_operators.cpp dispatches to them. Private to this folder.
#pragma once

// Declares one free function per operator for painting, text, images, XObjects, shadings, marked
// content and ExtGState, with one shared signature so that a table can hold them. A handler takes
// its operands and graphics state from the interpreter passed in and returns nothing: its effect
// shows in that interpreter's state and flags, or in its holder's object list.
class RIRE_ContentInterpreter;

void HandleFill(RIRE_ContentInterpreter* p);
void HandleEOFill(RIRE_ContentInterpreter* p);
void HandleStroke(RIRE_ContentInterpreter* p);
void HandleCloseStroke(RIRE_ContentInterpreter* p);
void HandleFillStroke(RIRE_ContentInterpreter* p);
void HandleEOFillStroke(RIRE_ContentInterpreter* p);
void HandleCloseFillStroke(RIRE_ContentInterpreter* p);
void HandleCloseEOFillStroke(RIRE_ContentInterpreter* p);
void HandleEndPath(RIRE_ContentInterpreter* p);
void HandleShowText(RIRE_ContentInterpreter* p);
void HandleShowTextArray(RIRE_ContentInterpreter* p);
void HandleNextLineShowText(RIRE_ContentInterpreter* p);
void HandleNextLineShowTextSpacing(RIRE_ContentInterpreter* p);
void HandleBeginImage(RIRE_ContentInterpreter* p);
void HandleExecuteXObject(RIRE_ContentInterpreter* p);
void HandleShading(RIRE_ContentInterpreter* p);
void HandleBeginMarked(RIRE_ContentInterpreter* p);
void HandleBeginMarkedDict(RIRE_ContentInterpreter* p);
void HandleEndMarked(RIRE_ContentInterpreter* p);
void HandleExtGState(RIRE_ContentInterpreter* p);
