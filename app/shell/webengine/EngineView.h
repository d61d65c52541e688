#pragma once

class QWidget;

// A new engine view, with the engine's shared drawing context made first.
QWidget* etradeNewEngineView(QWidget* parent);
