<?xml version="1.0" encoding="UTF-8"?>
<!-- Shows a section-by-section summary export as a discharge summary page: the site, the party,
     the date, the totals, the edges and the instrument, and a table of the stations. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:variable name="site" select="/XmlRoot/Summary/*[1]"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>Discharge Summary - <xsl:value-of select="$site/Location"/></title>
        <style>
          body { font-family: sans-serif; margin: 1em; }
          h1 { font-size: 1.4em; margin-bottom: 0.2em; }
          table { border-collapse: collapse; margin: 0.6em 0 1.2em 0; }
          th, td { border: 1px solid #888; padding: 0.2em 0.6em; }
          th { background: #2a2a8e; color: white; text-align: left; }
          td.n { text-align: right; }
          .totals td { font-weight: bold; }
        </style>
      </head>
      <body>
        <h1>Discharge Summary</h1>
        <table class="site">
          <tr><th>Site</th><td><xsl:value-of select="$site/Location"/></td></tr>
          <tr><th>Party</th><td><xsl:value-of select="$site/Party"/></td></tr>
          <tr><th>Date</th><td><xsl:value-of select="$site/Date"/></td></tr>
          <tr><th>Measurement</th><td><xsl:value-of select="$site/Meas_No"/></td></tr>
          <tr><th>Units</th><td><xsl:value-of select="$site/Units_of_Measure"/></td></tr>
        </table>

        <h2>Totals</h2>
        <table class="totals">
          <tr><th>Total discharge</th><td class="n"><xsl:value-of select="$site/Total_Q"/></td></tr>
          <tr><th>Estimated uncertainty</th><td class="n"><xsl:value-of select="$site/Est_Uncertainty"/></td></tr>
          <tr><th>Width</th><td class="n"><xsl:value-of select="$site/Meas_Width"/></td></tr>
          <tr><th>Area</th><td class="n"><xsl:value-of select="$site/Meas_Area"/></td></tr>
          <tr><th>Mean velocity</th><td class="n"><xsl:value-of select="$site/Mean_Vel"/></td></tr>
          <tr><th>Rated discharge</th><td class="n"><xsl:value-of select="$site/Rated_Q"/></td></tr>
          <tr><th>Stage</th><td class="n"><xsl:value-of select="$site/Stage"/></td></tr>
          <tr><th>Measurement angle</th><td class="n"><xsl:value-of select="$site/Meas_Angle"/></td></tr>
          <tr><th>Stations</th><td class="n"><xsl:value-of select="$site/No_Stations"/></td></tr>
        </table>

        <h2>Edges and instrument</h2>
        <table class="instrument">
          <tr><th>Begin shore</th><td><xsl:value-of select="$site/Begin_Shore"/></td></tr>
          <tr><th>Left edge</th><td><xsl:value-of select="$site/L_Edge_Type"/> (<xsl:value-of select="$site/L_Edge_Coeff"/>)</td></tr>
          <tr><th>Right edge</th><td><xsl:value-of select="$site/R_Edge_Type"/> (<xsl:value-of select="$site/R_Edge_Coeff"/>)</td></tr>
          <tr><th>Instrument</th><td><xsl:value-of select="$site/ADCP_Serial_No"/>, firmware <xsl:value-of select="$site/Firmware_Version"/>, <xsl:value-of select="$site/System_Frequency"/> MHz</td></tr>
          <tr><th>Instrument depth</th><td class="n"><xsl:value-of select="$site/ADCP_Depth"/></td></tr>
          <tr><th>Cells</th><td><xsl:value-of select="$site/No_Cells"/> of <xsl:value-of select="$site/Cell_Size"/></td></tr>
          <tr><th>Software</th><td><xsl:value-of select="$site/Software_Version"/></td></tr>
          <tr><th>Raw data file</th><td><xsl:value-of select="$site/RawFileName"/></td></tr>
          <tr><th>Comments</th><td><xsl:value-of select="$site/Comments"/></td></tr>
        </table>

        <h2>Stations</h2>
        <table class="stations">
          <tr>
            <th>Station</th><th>Discharge</th><th>% of total</th><th>Start</th><th>Time (s)</th>
            <th>% good</th><th>Velocity</th><th>CV</th><th>Adjusted velocity</th><th>Distance</th>
            <th>Depth</th><th>Width</th><th>Area</th><th>Angle coefficient</th>
          </tr>
          <xsl:for-each select="/XmlRoot/Summary/Station">
            <tr>
              <td class="n"><xsl:value-of select="@id"/></td>
              <td class="n"><xsl:value-of select="Stn_Q"/></td>
              <td class="n"><xsl:value-of select="Percent_Tot"/></td>
              <td><xsl:value-of select="Start_T"/></td>
              <td class="n"><xsl:value-of select="Meas_T"/></td>
              <td class="n"><xsl:value-of select="Percent_Good"/></td>
              <td class="n"><xsl:value-of select="Avg_V"/></td>
              <td class="n"><xsl:value-of select="CV"/></td>
              <td class="n"><xsl:value-of select="Adj_Avg_V"/></td>
              <td class="n"><xsl:value-of select="Dist"/></td>
              <td class="n"><xsl:value-of select="Depth"/></td>
              <td class="n"><xsl:value-of select="Width"/></td>
              <td class="n"><xsl:value-of select="Area"/></td>
              <td class="n"><xsl:value-of select="Ang_Cf"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
