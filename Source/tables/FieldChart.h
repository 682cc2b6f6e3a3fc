#pragma once

// The samples of a field's chart in the column menu.

class NumberStats;
class Table;
class TextStats;

enum FieldChartKind { ChartNone = 0, ChartNumbers = 1, ChartTexts = 2 };

// Adds the field's values over the selected records when any is selected,
// else over the shown ones: numbers (empty values left out, they are no
// samples) or, for coded, text and date fields, their shown texts. The
// kind filled, ChartNone when the field does not exist.
FieldChartKind FillFieldChart(Table& table, int field, NumberStats& numbers, TextStats& texts);
