// Shell: automation.
