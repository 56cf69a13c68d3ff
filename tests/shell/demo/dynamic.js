Function("return 1")()
