// Shell: cli.
