# Gives the generated GLSL parser the driver behaviour and trace texts of this
# compiler: the symbol names "$end", "$undefined" and "@1" to "@6", the
# "Reading a token: " line, the places of "Entering state" and "Stack now",
# acceptance on the shift into the final state (which is not pushed) and no
# discarding of the end-of-input lookahead.
#
# cmake -DIN=<bison output> -DOUT=<patched file> -P GrammarTrace.cmake
# Every edit must apply exactly: a generator whose output differs stops the
# build here instead of producing a parser that behaves otherwise.

file(READ ${IN} text)

function(patch from to)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "GrammarTrace.cmake: generated parser lacks: ${from}")
  endif()
  string(REPLACE "${from}" "${to}" patched "${text}")
  set(text "${patched}" PARENT_SCOPE)
endfunction()

patch("\"\\\"end of file\\\"\", \"error\", \"\\\"invalid token\\\"\""
      "\"$end\", \"error\", \"$undefined\"")
foreach(n 1 2 3 4 5 6)
  patch("\"$@${n}\"" "\"@${n}\"")
endforeach()
patch("\"Reading a token\\n\"" "\"Reading a token: \"")
patch("  /* Shift the lookahead token.  */\n"
      "  /* Shifting the end of input into the final state accepts.  */\n  if (yyn == YYFINAL)\n    YYACCEPT;\n\n  /* Shift the lookahead token.  */\n")
patch("yyreturnlab:\n  if (yychar != GLSL_YYEMPTY)\n"
      "yyreturnlab:\n  if (yychar != GLSL_YYEMPTY && yychar != GLSL_YYEOF)\n")

# "Entering state" comes after any growth of the stacks, and "Stack now"
# follows each reduction's pops instead of each push.
patch("yysetstate:\n  YYDPRINTF ((stderr, \"Entering state %d\\n\", yystate));\n" "yysetstate:\n")
patch("  YY_IGNORE_USELESS_CAST_END\n  YY_STACK_PRINT (yyss, yyssp);\n" "  YY_IGNORE_USELESS_CAST_END\n")
patch("\n  if (yystate == YYFINAL)\n    YYACCEPT;\n\n  goto yybackup;"
      "\n  YYDPRINTF ((stderr, \"Entering state %d\\n\", yystate));\n  if (yystate == YYFINAL)\n    YYACCEPT;\n\n  goto yybackup;")
patch("  YYPOPSTACK (yylen);\n  yylen = 0;\n\n  *++yyvsp = yyval;"
      "  YYPOPSTACK (yylen);\n  yylen = 0;\n  YY_STACK_PRINT (yyss, yyssp);\n\n  *++yyvsp = yyval;")

file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
