far = $018000
	lda missing
