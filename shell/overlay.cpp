// Shell: overlay.
