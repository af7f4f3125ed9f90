#pragma once
// An element's style attribute read and written property by property, as a script's element.style does.
//
// Thread use: the document's.

#include "platform/htmlview/HtmlDocument.h"

#include <string>

// A style property as a script names it ("backgroundColor") to the name in the attribute.
std::wstring CssPropertyName(const std::wstring& name);
// The value of the property (a name in the attribute) last declared; empty when none.
std::wstring StyleValue(const HtmlNode& element, const std::wstring& property);
// An empty value removes the property, as a browser does.
void SetStyleValue(HtmlNode& element, const std::wstring& property, const std::wstring& value);
