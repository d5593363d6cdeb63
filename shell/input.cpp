// Shell: input.
