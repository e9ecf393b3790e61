// How each of the editor's prompts looks: the colours of its text, field and frame, and what
// the first key does to the value shown.
#pragma once

#include "console/input_fields.h"

namespace editor {

using console::FirstKey;

// S and O, and the new record's security level.
inline constexpr console::PromptStyle kNumberFieldStyle{
    {9, 0}, {9, 2}, {15, 0}, FirstKey::Replaces};
// M, and the new record's description.
inline constexpr console::PromptStyle kDescriptionStyle{
    {10, 0}, {10, 1}, {15, 0}, FirstKey::Replaces};
// I's position.
inline constexpr console::PromptStyle kInsertPositionStyle{
    {13, 0}, {12, 2}, {15, 0}, FirstKey::Replaces};
// R and D's number start empty and keep the first key as the last prompt left it: once S, O,
// M, A or I has run, the first key after a refused number replaces it.
inline constexpr console::PromptStyle kFindStyle{{1, 0}, {1, 14}, {15, 0}, FirstKey::AsBefore};
inline constexpr console::PromptStyle kDeleteNumberStyle{
    {15, 4}, {4, 15}, {15, 0}, FirstKey::AsBefore};
// The delete confirmation and the rename question, in their frames; Y and N end them at once,
// so the first key's setting shows nowhere.
inline constexpr console::PromptStyle kQuestionStyle{
    {11, 4}, {11, 4}, {14, 12}, FirstKey::AsBefore};

}  // namespace editor
