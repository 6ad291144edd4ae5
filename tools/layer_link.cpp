// Nothing of its own: the layer link check links one whole layer library into a shared object.
