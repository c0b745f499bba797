/*
 * Declares one function that takes no arguments and reports nothing back.
 */
#pragma once

void ShowLinkWindow();
